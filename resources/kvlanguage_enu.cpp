// Anchor of the compiled-in English texts; linking kv_language_enu brings them in.
