"""A first look at tessaro."""
import tessaro._ts as ts

print(ts.__version__)
print(ts.PyVtype.Binary, int(ts.PyVtype.Binary))
