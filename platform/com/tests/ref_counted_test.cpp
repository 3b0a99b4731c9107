/*
 * Checks reference counting, interface lookup and the smart pointer inside one process, without a
 * server. Circle implements two unrelated interfaces and sets a flag of the test in its
 * destructor, so each test can tell at which release the object ended. The tests take references
 * by AddRef, QueryInterface or Ptr, give them back one at a time and look at the flag in between.
 */
#include "com/ptr.h"
#include "com/ref_counted.h"

#include <gtest/gtest.h>

namespace {

DEFINE_GUID(IID_IShape, 0x1A2B3C4D, 0x0001, 0x0002, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80);
DEFINE_GUID(IID_ICircle, 0x1A2B3C4D, 0x0001, 0x0003, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70,
            0x80);
DEFINE_GUID(IID_IPrintable, 0x1A2B3C4D, 0x0001, 0x0004, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70,
            0x80);
DEFINE_GUID(IID_IOther, 0x1A2B3C4D, 0x0001, 0x0005, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80);

// Base names the interface above and kIid its identifier; with both, a lookup can go from ICircle
// through IShape to IUnknown.
class IShape : public IUnknown {
public:
    using Base = IUnknown;
    static constexpr const IID& kIid = IID_IShape;
    virtual int Corners() = 0;
};

class ICircle : public IShape {
public:
    using Base = IShape;
    static constexpr const IID& kIid = IID_ICircle;
    virtual int Radius() = 0;
};

class IPrintable : public IUnknown {
public:
    using Base = IUnknown;
    static constexpr const IID& kIid = IID_IPrintable;
    virtual int Pages() = 0;
};

// ICircle and IPrintable each bring an IUnknown of their own, so one object has interface pointers
// with different addresses but a single count.
class Circle : public vl::com::RefCounted<ICircle, IPrintable> {
public:
    explicit Circle(bool* destroyed) : m_destroyed(destroyed) {}
    ~Circle() override { *m_destroyed = true; }
    int Corners() override { return 0; }
    int Radius() override { return 3; }
    int Pages() override { return 1; }

private:
    // Belongs to the test and has to outlive the object, whose destructor writes through it.
    bool* m_destroyed;
};

TEST(RefCounted, AnObjectEndsWithItsLastReference) {
    bool destroyed = false;
    // A new object starts with one reference, that of its creator, so the first AddRef gives 2.
    auto* circle = new Circle(&destroyed);
    EXPECT_EQ(circle->AddRef(), 2u);
    EXPECT_EQ(circle->Release(), 1u);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(circle->Release(), 0u);
    EXPECT_TRUE(destroyed);
}

TEST(RefCounted, QueryInterfaceAnswersEachInterfaceAndItsBases) {
    bool destroyed = false;
    vl::com::Ptr<Circle> circle(new Circle(&destroyed));
    struct Case {
        const IID* iid;
        bool answers;
    } cases[] = {{&IID_IUnknown, true},
                 {&IID_IShape, true},
                 {&IID_ICircle, true},
                 {&IID_IPrintable, true},
                 {&IID_IOther, false}};
    for (const Case& c : cases) {
        // Starts as something other than null, so that the refused case shows QueryInterface
        // clearing the pointer.
        void* object = reinterpret_cast<void*>(1);
        HRESULT hr = circle->QueryInterface(*c.iid, &object);
        if (c.answers) {
            EXPECT_EQ(hr, S_OK);
            ASSERT_NE(object, nullptr);
            // A successful QueryInterface added a reference; without this release the object would
            // outlive circle.Reset() and the last check would fail.
            static_cast<IUnknown*>(object)->Release();
        } else {
            EXPECT_EQ(hr, E_NOINTERFACE);
            EXPECT_EQ(object, nullptr);
        }
    }
    EXPECT_EQ(circle->QueryInterface(IID_IShape, nullptr), E_POINTER);
    circle.Reset();
    EXPECT_TRUE(destroyed);
}

TEST(RefCounted, TheSecondInterfaceReachesTheSameObject) {
    bool destroyed = false;
    vl::com::Ptr<Circle> circle(new Circle(&destroyed));
    vl::com::Ptr<IPrintable> printable;
    ASSERT_EQ(circle->QueryInterface(IID_IPrintable, reinterpret_cast<void**>(printable.Out())),
              S_OK);
    EXPECT_EQ(printable->Pages(), 1);
    vl::com::Ptr<ICircle> again;
    // Goes back from the second interface to the first, which must lead to the same ICircle
    // pointer that circle gives.
    ASSERT_EQ(printable->QueryInterface(IID_ICircle, reinterpret_cast<void**>(again.Out())), S_OK);
    EXPECT_EQ(again->Radius(), 3);
    EXPECT_EQ(static_cast<ICircle*>(circle.Get()), again.Get());
    circle.Reset();
    printable.Reset();
    // again holds the last reference, though it was obtained through printable and not from
    // circle.
    EXPECT_FALSE(destroyed);
    again.Reset();
    EXPECT_TRUE(destroyed);
}

TEST(Ptr, CopiesShareAndMovesHandOverTheReference) {
    bool destroyed = false;
    vl::com::Ptr<Circle> first(new Circle(&destroyed));
    vl::com::Ptr<Circle> copy = first;
    // The move takes over first's reference without adding one, so copy and moved hold two in all.
    vl::com::Ptr<Circle> moved = std::move(first);
    EXPECT_FALSE(first);
    copy.Reset();
    EXPECT_FALSE(destroyed);
    // Detach gives up the pointer without releasing it: raw now carries the only reference.
    Circle* raw = moved.Detach();
    EXPECT_FALSE(destroyed);
    // Share adds a reference of its own, making 2; raw's release leaves 1, and the reset of shared
    // ends the object.
    vl::com::Ptr<Circle> shared = vl::com::Ptr<Circle>::Share(raw);
    raw->Release();
    EXPECT_FALSE(destroyed);
    shared.Reset();
    EXPECT_TRUE(destroyed);
}

TEST(Guid, IdentifiersCompareByValue) {
    GUID copy = IID_IShape;
    EXPECT_TRUE(IsEqualIID(copy, IID_IShape));
    EXPECT_FALSE(IsEqualIID(IID_IShape, IID_ICircle));
    // Only the last of the 16 bytes differs now, and that must be enough to make the identifiers
    // unequal.
    copy.Data4[7] = 0;
    EXPECT_FALSE(IsEqualGUID(copy, IID_IShape));
}

}  // namespace
