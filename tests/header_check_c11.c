/* The public header compiles as C11, where its size checks use _Static_assert. */
#include <Quorvane.h>
