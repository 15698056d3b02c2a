/*
 * Checks that FAILED and SUCCEEDED tell error codes from success codes, with S_FALSE counted as a
 * success.
 */
#include "framecore/zarivuve/WBaseDefs.h"

#include <gtest/gtest.h>

TEST(WBaseDefs, FailureCodesAreNegative) {
    for (HRESULT hr : {E_NOTIMPL, E_NOINTERFACE, E_POINTER, E_FAIL, E_OUTOFMEMORY, E_INVALIDARG}) {
        EXPECT_TRUE(FAILED(hr));
        EXPECT_FALSE(SUCCEEDED(hr));
    }
    EXPECT_TRUE(SUCCEEDED(S_OK));
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
}
