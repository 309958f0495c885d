#pragma once

#include "tests/qt_test_support.h"
