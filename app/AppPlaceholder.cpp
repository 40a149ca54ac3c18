namespace quill { int appPlaceholder() { return 0; } }
