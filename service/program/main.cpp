// The service program VELLORA.EXE: the request service, run by the service control manager.
#include "service/request_service.h"

#include <frame/service_process.h>

int main() {
    vl::service::CRequestService service;
    return static_cast<int>(vl::service::RunServiceProcess(
        service, &vl::service::CRequestService::WorkerThread, &service, service.m_threadStarted,
        service.m_initializationError));
}
