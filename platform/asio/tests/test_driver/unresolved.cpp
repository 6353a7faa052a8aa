// A DLL importing a function that no module of the machine exports.
#include <windef.h>

extern "C" int KlevraNoSuchImport(int);

extern "C" __attribute__((visibility("default"))) int UnresolvedCall(int x) { return KlevraNoSuchImport(x); }
