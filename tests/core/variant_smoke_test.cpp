/*
 * Checks that a double Variant converts to its plain decimal text.
 */
#include <gtest/gtest.h>

#include "core/conversiones.h"

TEST(VariantSmoke, TextoDeUnDoble) { EXPECT_EQ(vb::CStr(Variant(1234.5)), "1234.5"); }
