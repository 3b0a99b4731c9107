/*
 * Checks the functions that work on the text of distinguished names alone: taking a name apart,
 * resolving it against a container, validating it and comparing two of them. No directory is set
 * up, and the tables print the failing name.
 */
#include "directory/distinguished_name.h"

#include <gtest/gtest.h>

namespace vl::directory {
namespace {

TEST(DistinguishedName, PartsOfANameAreFoundByComponent) {
    struct Case {
        const char* dn;
        const char* parent;
        const char* relative;
        const char* site;
    };
    // The site is the name up to and including its "ou" part, so a name without one gives an empty
    // site, and "OU=East" keeps the case it was written in.
    const Case cases[] = {
        {"/o=Acme", "", "Acme", ""},
        {"/o=Acme/ou=East", "/o=Acme", "East", "/o=Acme/ou=East"},
        {"/o=Acme/OU=East/cn=Recipients/cn=jdoe", "/o=Acme/OU=East/cn=Recipients", "jdoe",
         "/o=Acme/OU=East"},
        {"/o=Acme/cn=Configuration", "/o=Acme", "Configuration", ""},
        {"/o=Acme/ou=East/cn=Configuration/cn=Add-Ins/cn=VLADMIN:i386",
         "/o=Acme/ou=East/cn=Configuration/cn=Add-Ins", "VLADMIN:i386", "/o=Acme/ou=East"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParentDn(c.dn), c.parent) << c.dn;
        EXPECT_EQ(RelativeName(c.dn), c.relative) << c.dn;
        EXPECT_EQ(SiteDnOf(c.dn), c.site) << c.dn;
    }
}

TEST(DistinguishedName, NamesResolveAgainstAContainer) {
    struct Case {
        const char* name;
        const char* resolved;
    };
    // Only a name that starts with "/o=", in either case, stands by itself. One starting with
    // another component is appended to the container, and a bare word gets "/cn=" put before it.
    const Case cases[] = {
        {"/o=Other/ou=X", "/o=Other/ou=X"},
        {"/O=Other", "/O=Other"},
        {"/cn=Configuration/cn=Servers", "/o=Acme/ou=East/cn=Configuration/cn=Servers"},
        {"jdoe", "/o=Acme/ou=East/cn=jdoe"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveDn("/o=Acme/ou=East", c.name), c.resolved) << c.name;
}

TEST(DistinguishedName, OnlyOrganizationSiteAndCommonNameComponentsAreValid) {
    EXPECT_TRUE(IsValidDn("/o=Acme"));
    EXPECT_TRUE(IsValidDn("/O=Acme/OU=East/CN=Recipients"));
    // In turn: empty, no leading slash, no organization first, empty value, trailing slash,
    // unknown type, empty component, and a component without "=".
    for (const char* bad : {"", "o=Acme", "/ou=East", "/o=", "/o=Acme/", "/o=Acme/x=y",
                            "/o=Acme//cn=a", "/o=Acme/cn"})
        EXPECT_FALSE(IsValidDn(bad)) << bad;
}

TEST(DistinguishedName, KeysIgnoreLetterCaseIncludingAccentedLetters) {
    EXPECT_TRUE(SameDn("/o=Acme/ou=East", "/O=ACME/OU=EAST"));
    // These letters lie outside ASCII, so folding A to Z alone would tell the two names apart.
    EXPECT_TRUE(SameDn("/o=Acme/ou=Zürich", "/o=ACME/ou=ZÜRICH"));
    EXPECT_FALSE(SameDn("/o=Acme/ou=East", "/o=Acme/ou=East2"));
}

}  // namespace
}  // namespace vl::directory
