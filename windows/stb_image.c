/* stb_image's implementation for the Windows build of Core. On Linux it comes
   compiled in Debian's libstb; here the same header is compiled into Core.dll. */
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
