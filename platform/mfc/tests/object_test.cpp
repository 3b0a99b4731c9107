/*
 * Checks the run-time class records that the DECLARE and IMPLEMENT macros give to CObject classes.
 * The test classes form one chain, CObject, CTestAnimal, CTestDog, CTestPuppy, whose levels use
 * different macros, and CTestStone stands beside it as an unrelated class. The tests follow the
 * base links upward, create objects through a record or through its name, and read the schema
 * number that separates serialisable classes from the others.
 */
#include "mfc/arrays.h"
#include "mfc/object.h"
#include "mfc/string_list.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Three levels: a serialisable base, a dynamically creatable class and a serialisable leaf.
class CTestAnimal : public CObject {
    DECLARE_SERIAL(CTestAnimal)
};
IMPLEMENT_SERIAL(CTestAnimal, CObject, 1)

class CTestDog : public CTestAnimal {
    // Gives a creation function but no serialisation. The class sits between two serialisable
    // ones, so the tests can show that this ability belongs to each class's own record and is not
    // inherited.
    DECLARE_DYNCREATE(CTestDog)
public:
    // The value comes from the constructor, so reading 4 from an object made by CreateObject
    // proves that the constructor ran.
    int m_legs = 4;
};
IMPLEMENT_DYNCREATE(CTestDog, CTestAnimal)

class CTestPuppy : public CTestDog {
    DECLARE_SERIAL(CTestPuppy)
};
// Schema 2 differs from the 1 of CTestAnimal, so a record that reported its ancestor's schema
// would be noticed.
IMPLEMENT_SERIAL(CTestPuppy, CTestDog, 2)

// A record without a creation function.
class CTestStone : public CObject {
    DECLARE_DYNAMIC(CTestStone)
};
IMPLEMENT_DYNAMIC(CTestStone, CObject)

TEST(RuntimeClass, ClassTestsFollowTheBaseRecordsThroughEveryLevel) {
    CTestPuppy puppy;
    EXPECT_TRUE(puppy.IsKindOf(RUNTIME_CLASS(CTestPuppy)));
    EXPECT_TRUE(puppy.IsKindOf(RUNTIME_CLASS(CTestDog)));
    EXPECT_TRUE(puppy.IsKindOf(RUNTIME_CLASS(CTestAnimal)));
    EXPECT_TRUE(puppy.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(puppy.IsKindOf(RUNTIME_CLASS(CTestStone)));

    CTestDog dog;
    // The relation goes upward only: a base object is not of a derived kind.
    EXPECT_FALSE(dog.IsKindOf(RUNTIME_CLASS(CTestPuppy)));
    EXPECT_TRUE(RUNTIME_CLASS(CTestPuppy)->IsDerivedFrom(RUNTIME_CLASS(CTestAnimal)));
    EXPECT_FALSE(RUNTIME_CLASS(CTestAnimal)->IsDerivedFrom(RUNTIME_CLASS(CTestPuppy)));
}

TEST(RuntimeClass, ReferenceThroughTheBasePointerReportsTheObjectsOwnClass) {
    std::unique_ptr<CObject> object = std::make_unique<CTestPuppy>();
    EXPECT_EQ(object->GetRuntimeClass(), RUNTIME_CLASS(CTestPuppy));
    EXPECT_STREQ(object->GetRuntimeClass()->m_lpszClassName, "CTestPuppy");
    // The size is that of the complete object, although the pointer is a CObject pointer.
    EXPECT_EQ(object->GetRuntimeClass()->m_nObjectSize, static_cast<int>(sizeof(CTestPuppy)));
    EXPECT_EQ(RUNTIME_CLASS(CTestPuppy)->m_pBaseClass, RUNTIME_CLASS(CTestDog));
    // The null base of CObject ends the chain.
    EXPECT_EQ(RUNTIME_CLASS(CObject)->m_pBaseClass, nullptr);
}

TEST(RuntimeClass, CreatesObjectsByRecordAndByName) {
    // The caller owns the object that CreateObject returns, so a smart pointer takes it at once.
    std::unique_ptr<CObject> dog(RUNTIME_CLASS(CTestDog)->CreateObject());
    ASSERT_NE(dog, nullptr);
    EXPECT_EQ(dog->GetRuntimeClass(), RUNTIME_CLASS(CTestDog));
    EXPECT_EQ(static_cast<CTestDog*>(dog.get())->m_legs, 4);

    CRuntimeClass* byName = CRuntimeClass::FromName("CTestPuppy");
    ASSERT_EQ(byName, RUNTIME_CLASS(CTestPuppy));
    std::unique_ptr<CObject> puppy(byName->CreateObject());
    ASSERT_NE(puppy, nullptr);
    EXPECT_TRUE(puppy->IsKindOf(RUNTIME_CLASS(CTestDog)));
}

TEST(RuntimeClass, ClassesWithoutCreationFunctionAreNeitherCreatedNorFoundByName) {
    EXPECT_EQ(RUNTIME_CLASS(CTestStone)->CreateObject(), nullptr);
    EXPECT_EQ(RUNTIME_CLASS(CObject)->CreateObject(), nullptr);
    // CTestStone has a record, but a class that cannot be created is not found by its name either.
    EXPECT_EQ(CRuntimeClass::FromName("CTestStone"), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName("CTestNoSuchClass"), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName(nullptr), nullptr);
    // Names are exact.
    EXPECT_EQ(CRuntimeClass::FromName("ctestpuppy"), nullptr);
}

TEST(RuntimeClass, OnlySerialClassesAreSerialisableAndKeepTheirSchema) {
    CTestAnimal animal;
    CTestDog dog;
    CTestPuppy puppy;
    EXPECT_TRUE(animal.IsSerializable());
    EXPECT_FALSE(dog.IsSerializable());
    EXPECT_TRUE(puppy.IsSerializable());
    EXPECT_EQ(RUNTIME_CLASS(CTestAnimal)->m_wSchema, 1u);
    EXPECT_EQ(RUNTIME_CLASS(CTestPuppy)->m_wSchema, 2u);
    // 0xFFFF marks a class that was not declared serialisable.
    EXPECT_EQ(RUNTIME_CLASS(CTestDog)->m_wSchema, 0xFFFFu);
}

TEST(RuntimeClass, DynamicDowncastChecksTheClass) {
    CTestPuppy puppy;
    CTestStone stone;
    EXPECT_EQ(DYNAMIC_DOWNCAST(CTestDog, &puppy), &puppy);
    EXPECT_EQ(DYNAMIC_DOWNCAST(CTestDog, &stone), nullptr);
    // The cast gives the null a class type, which the macro needs. A null object yields null, not
    // a failed class test.
    EXPECT_EQ(DYNAMIC_DOWNCAST(CTestDog, static_cast<CObject*>(nullptr)), nullptr);
}

TEST(RuntimeClass, LibraryCollectionsHaveTheirRecords) {
    EXPECT_EQ(RUNTIME_CLASS(CStringList)->m_pBaseClass, RUNTIME_CLASS(CObject));
    EXPECT_EQ(CRuntimeClass::FromName("CStringList"), RUNTIME_CLASS(CStringList));
    EXPECT_EQ(CRuntimeClass::FromName("CStringArray"), RUNTIME_CLASS(CStringArray));
    CObArray objects;
    EXPECT_TRUE(objects.IsKindOf(RUNTIME_CLASS(CObArray)));
    EXPECT_FALSE(objects.IsSerializable());
    std::unique_ptr<CObject> list(RUNTIME_CLASS(CStringList)->CreateObject());
    EXPECT_TRUE(list->IsKindOf(RUNTIME_CLASS(CStringList)));
}

}  // namespace
