// The public header compiles as C++ with the layouts it asserts.
#include <Quorvane.h>
