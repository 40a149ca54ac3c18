// Placeholder until the command line is built.
namespace quill::cli {
int placeholder() { return 0; }
}
