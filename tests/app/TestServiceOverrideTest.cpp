#include "app/TestServiceOverride.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST (TestServiceOverride, HonouredOnlyForLoopbackUrls)
{
    struct Case
    {
        const char* text;
        bool active;
    };
    const Case cases[] = {
        { "prod=http://127.0.0.1:5000/prod/;dev=http://127.0.0.1:5000/dev/", true },
        { "dev=https://127.0.0.1/dev/;prod=http://127.0.0.1:1/prod/;", true },
        { "prod=http://127.0.0.1:5000/prod/", false },                                    // no development base
        { "prod=http://localhost:5000/prod/;dev=http://127.0.0.1:5000/dev/", false },     // a name, not the address
        { "prod=http://127.0.0.1:5000/prod/;dev=http://127.0.0.10:5000/dev/", false },
        { "prod=http://127.0.0.1.example.com/p/;dev=http://127.0.0.1/d/", false },
        { "prod=http://127.0.0.1@example.com/p/;dev=http://127.0.0.1/d/", false },      // user part
        { "prod=http://user@127.0.0.1/p/;dev=http://127.0.0.1/d/", false },
        { "prod=ftp://127.0.0.1/p/;dev=http://127.0.0.1/d/", false },
        { "prod=http://127.0.0.1:/p/;dev=http://127.0.0.1/d/", false },                 // empty port
        { "prod=http://127.0.0.1:99999/p/;dev=http://127.0.0.1/d/", false },
        { "prod=http://127.0.0.1:80x/p/;dev=http://127.0.0.1/d/", false },
        { "prod=http://127.0.0.1/p/;dev=http://127.0.0.1/d/;other=1", false },          // unknown key
        { "prod=http://127.0.0.1/p/;dev=http://127.0.0.1/d/;short=2", false },
        { "prod=http://127.0.0.1/p/;prod=http://127.0.0.1/q/;dev=http://127.0.0.1/d/", false },
        { "", false },
        { "garbage", false },
    };

    for (const auto& c : cases)
    {
        const auto o = ParseTestServiceOverride (c.text);
        EXPECT_EQ (o.active, c.active) << c.text;
        if (! o.active)
        {
            // A refused text must leave no field behind, even when its first entries were good.
            EXPECT_TRUE (o.prod.isEmpty() && o.dev.isEmpty() && o.ca.isEmpty() && ! o.shortTimeouts) << c.text;
        }
    }
}

TEST (TestServiceOverride, ReadsEveryFieldFromTheEnvironment)
{
    ::setenv ("TINDERBOLT_TEST_SERVICE", "prod=http://127.0.0.1:4321/prod/;dev=http://127.0.0.1:4321/dev/;ca=/tmp/ca.pem;short=1", 1);
    // The variable is read here and removed before the checks, so it does not reach later tests.
    const auto o = GetTestServiceOverride();
    ::unsetenv ("TINDERBOLT_TEST_SERVICE");

    EXPECT_TRUE (o.active);
    EXPECT_EQ (o.prod, "http://127.0.0.1:4321/prod/");
    EXPECT_EQ (o.dev, "http://127.0.0.1:4321/dev/");
    EXPECT_EQ (o.ca, "/tmp/ca.pem");
    EXPECT_TRUE (o.shortTimeouts);

    // With the variable gone the result is inactive, which shows that the earlier answer is not
    // kept between calls.
    EXPECT_FALSE (GetTestServiceOverride().active);
}
