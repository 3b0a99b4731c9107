// The publication of both forms of the site, on the worker thread.
#include "service/request_service.h"

#include "service/form_publication.h"

#include <win32/eventlog.h>
#include <win32/sync.h>

namespace vl::service {

// Publishes the site's user form and then its authorization form, described from one copy of the
// settings and the names held by the directory object. A failure of either is logged and sets the
// stop event, which ends the run loop and with it the service.
bool CRequestService::PublishForms() {
    library::ServiceSettings settings = GetSettings();
    FormPublicationValues values;
    values.shareFolder = m_shareFolder;
    values.site = m_directoryObject.GetSiteName();
    values.siteDn = m_directoryObject.GetSiteDN();
    values.hideUserForm = settings.hideUserForm;
    values.changeDigits = settings.changePermissions;
    for (int i = 0; i < CDirectoryObject::kCustomAttributeCount; ++i)
        values.customAttributeNames[i] =
            m_directoryObject.GetAttributeName(CDirectoryObject::kFirstCustomSlot + i);
    values.reminderDays = settings.reminderDays;
    values.startLanguages = m_startLanguages;
    FormDescriptions forms = MakeFormDescriptions(values, m_languages);

    bool published = InstallForm(&forms.userForm);
    if (published) {
        // Set between the two installations, so that Cleanup also removes the user form when the
        // authorization form could not be installed.
        m_formsInstalled = true;
        published = InstallForm(&forms.authorizationForm);
    }
    if (published)
        return true;
    std::string text = GetErrorText() + "\nThe Vellora service is shutting down.";
    SetErrorText(text);
    LogEvent(EVENTLOG_ERROR_TYPE, 101, text);
    if (m_stopEvent)
        SetEvent(m_stopEvent);
    return false;
}

}  // namespace vl::service
