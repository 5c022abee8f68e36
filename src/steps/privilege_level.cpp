/*
 * Maps old privilege codes to new levels; unlisted codes, such as 8, get 2.
 */
#include "steps/steps.h"

namespace pelk {

uint16_t privilege_level(int16_t v11_code) {
  switch (v11_code) {
    case -2: return 0;
    case 0: return 1;
    case 2: return 2;
    case 4: return 3;
    case 6: return 4;
    case 10: return 7;
    default: return 2;
  }
}

}  // namespace pelk
