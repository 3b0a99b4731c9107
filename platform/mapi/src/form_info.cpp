// IMAPIFormInfo: a read-only snapshot of a form's description, taken when it was resolved.
#include "form_objects.h"

#include "read_only_prop.h"

namespace vl::mapi {

namespace {

class FormInfo : public ReadOnlyProp<IMAPIFormInfo> {
public:
    explicit FormInfo(FormDescription description)
        : ReadOnlyProp({kFormManagerComponent, "A form's properties open as values only.",
                        "A form's information cannot be changed here."}),
          m_description(std::move(description)) {}

    HRESULT SaveChanges(ULONG ulFlags) override { return CannotChange(); }

private:
    // In identifier order.
    std::vector<Property> Properties() override {
        return {Property::String(PR_MESSAGE_CLASS, m_description.messageClass),
                Property::String(PR_DISPLAY_NAME, m_description.displayName)};
    }

    FormDescription m_description;
};

}  // namespace

LPMAPIFORMINFO NewFormInfo(FormDescription description) {
    return new FormInfo(std::move(description));
}

}  // namespace vl::mapi
