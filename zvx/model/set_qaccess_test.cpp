#include "zvx/model/config_test_bed.h"
