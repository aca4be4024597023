"""Code container packing and inspection, shared by tools/pack.py and tools/inspect.py."""
