#pragma once

namespace userfile {

// Gives the file `to` the extended attributes of `from`, ACLs included (they are the
// attributes system.posix_acl_access and system.posix_acl_default), and drops those `to`
// got by itself that `from` lacks (an ACL inherited from the folder). Throws
// std::runtime_error with the reason when one cannot be kept.
void copyExtendedAttributes(int from, int to);

} // namespace userfile
