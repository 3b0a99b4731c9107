// The fixed names that setup installs the product under.
#pragma once

namespace vl::vlworld::provision {

// The service's name, also the alias of its mailbox agent.
inline constexpr const char* kServiceName = "KSVELLORA";
inline constexpr const char* kServiceDisplayName = "KS Vellora";
inline constexpr const char* kServiceDependency = "MSExchangeIS";
inline constexpr const char* kServiceProgram = "VELLORA.EXE";
// The product folder on the share, the administrator extension's name and the uninstall entry.
inline constexpr const char* kProductFolder = "VLADMIN";
inline constexpr const char* kProductName = "Vellora";
inline constexpr const char* kMachineType = "i386";
inline constexpr const char* kAdminExtensionLibrary = "VLADMIN.DLL";
inline constexpr unsigned kAdminExtensionMajor = 3;
inline constexpr unsigned kAdminExtensionSecond = 0;
inline constexpr const char* kUninstallEntry = "KS Vellora";
inline constexpr const char* kUninstallProgram = "Uninst.exe";
inline constexpr const char* kProductGuid = "A52E7D10-6B3C-4F91-8E24-90D1C5B7F036";
// The identifier that marks the service's parameters as a mailbox agent's.
inline constexpr const char* kObjectGuid = "75BB4220-E40A-11ce-A2C9-00AA0040E865";
inline constexpr const char* kSiteFile = "Vellora.dat";
inline constexpr const char* kEnglishFile = "English.ini";

}  // namespace vl::vlworld::provision
