#include "splash/Splash.h"
