"""tessaro: building, transforming, translating and storing optimisation models."""
