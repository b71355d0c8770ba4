#include "log_cases.h"
