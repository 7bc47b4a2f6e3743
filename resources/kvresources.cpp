// Anchor of the compiled-in icons and style sheets; linking kv_resources brings them in.
