# Options every target of ours shares: language level, warnings, sanitizers.
add_library(quillmere_options INTERFACE)
target_compile_features(quillmere_options INTERFACE cxx_std_20)
target_compile_options(quillmere_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow
  $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Woverloaded-virtual -Wold-style-cast>)
if(QUILLMERE_WERROR)
  # Our own CI turns warnings into errors; users' builds are not held to one compiler's opinion.
  target_compile_options(quillmere_options INTERFACE -Werror)
endif()
target_compile_definitions(quillmere_options INTERFACE QT_NO_CAST_FROM_ASCII)

if(QUILLMERE_SANITIZE)
  # Applied to everything built here, so that libraries and tests agree.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(QUILLMERE_TSAN)
  if(QUILLMERE_SANITIZE)
    message(FATAL_ERROR "QUILLMERE_TSAN and QUILLMERE_SANITIZE cannot be combined: the runtimes exclude each other")
  endif()
  # Applied to everything built here, like the other sanitizers; the threaded code is in the engine.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(QUILLMERE_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()
