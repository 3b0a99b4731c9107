// Writes the binary seeds of fuzz/corpus/ from the writers of each format, so that a seed is a
// well-formed example for the fuzzer to start from:
//   vl_fuzz_seeds fuzz/corpus
#include <edk/packed_section.h>
#include <library/property_set.h>
#include <library/service_settings.h>
#include <mapi/memory.h>
#include <mfc/archive.h>
#include <mfc/mem_file.h>
#include <rc/dialog_template.h>
#include <rc/menu.h>
#include <rc/message_table.h>
#include <rc/resource_blob.h>
#include <rc/string_table.h>
#include <rc/version_info.h>

#include "elf_module.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::byte>;
// The folder all seeds go under. main sets it before the first Write, which builds its paths from
// it.
std::filesystem::path g_corpus;

// Each target has its own folder below the corpus, created on demand. Opening the stream
// truncates, so a second run replaces a seed of the same name.
void Write(const std::string& target, const std::string& name, const void* data, std::size_t size) {
    std::filesystem::create_directories(g_corpus / target);
    std::ofstream out(g_corpus / target / name, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}
void Write(const std::string& target, const std::string& name, const Bytes& bytes) {
    Write(target, name, bytes.data(), bytes.size());
}

// Puts one byte in front of a seed. In the property_set seeds, 0 stands before a packed section
// and 1 before an archive, so both encodings share that folder and differ by their first byte.
Bytes Prefixed(std::byte first, const Bytes& rest) {
    Bytes bytes{first};
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

// Packs the values as one named section and returns the bytes in a vector, so callers have no MAPI
// memory to free.
Bytes Packed(const char* name, const std::vector<SPropValue>& values) {
    ULONG size = 0;
    LPBYTE packed = nullptr;
    HRESULT hr = vl::edk::PackSection(name, static_cast<ULONG>(values.size()), values.data(), &size,
                                      &packed);
    if (hr != S_OK)
        throw std::runtime_error("cannot pack: " + std::to_string(hr));
    // The bytes are copied out first, because the packed buffer is gone after MAPIFreeBuffer.
    Bytes bytes(reinterpret_cast<std::byte*>(packed), reinterpret_cast<std::byte*>(packed) + size);
    MAPIFreeBuffer(packed);
    return bytes;
}

// Builds a section the long way, through the settings writer and the property set classes, whereas
// EveryType hands raw property values to PackSection.
Bytes SettingsRecord() {
    vl::library::ServiceSettings settings;
    settings.changePermissions = "012012012012012012012012012012";
    settings.authorizationRequired = true;
    settings.authorizerName = "Barbara Boss";
    settings.authorizerAddress = "/o=Acme/ou=East/cn=Recipients/cn=boss";
    settings.authorizerAddressType = "EX";
    settings.reminderDays = 7;
    vl::library::CPropertySetArray sections;
    vl::library::CBinaryValue packed;
    if (!vl::library::AddServiceSettings(sections, settings)->Pack(packed))
        throw std::runtime_error("cannot pack the settings");
    // The copy is taken while the packed value still lives; its buffer belongs to this function's
    // local.
    return Bytes(reinterpret_cast<const std::byte*>(packed.GetData()),
                 reinterpret_cast<const std::byte*>(packed.GetData()) + packed.GetSize());
}

// One value for each of six property types. The tag joins id and type: PT_LONG (3) with id 0x6801
// gives 0x68010003.
Bytes EveryType() {
    static char text[] = "a string";
    static BYTE binary[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The elements start zeroed, so the PT_NULL entry needs nothing but its tag.
    std::vector<SPropValue> values(6);
    values[0].ulPropTag = PROP_TAG(PT_NULL, 0);
    values[1].ulPropTag = PROP_TAG(PT_LONG, 0x6801);
    values[1].Value.l = -5;
    values[2].ulPropTag = PROP_TAG(PT_BOOLEAN, 0x6802);
    values[2].Value.b = 1;
    values[3].ulPropTag = PROP_TAG(PT_SYSTIME, 0x6803);
    values[3].Value.ft = {0x12345678, 0x01D00000};
    values[4].ulPropTag = PROP_TAG(PT_STRING8, 0x6804);
    values[4].Value.lpszA = text;
    values[5].ulPropTag = PROP_TAG(PT_BINARY, 0x6805);
    // The length travels with the pointer and follows the array, here nine bytes. Text and binary
    // are only pointed to, so they must exist until Packed has run.
    values[5].Value.bin = {sizeof binary, binary};
    return Packed("SECTION", values);
}

// Stores a text, a number and a flag through Serialize, the other encoding of a property set.
Bytes Archive() {
    vl::library::CPropertySet set;
    set.AddString("text", 1);
    set.AddLong(-7, 2);
    set.AddBool(TRUE, 3);
    CMemFile file;
    {
        // The archive buffers what it stores. It has to be closed before the file's length is
        // taken, or the tail could be missing from the seed.
        CArchive archive(&file, CArchive::store);
        set.Serialize(archive);
        archive.Close();
    }
    Bytes bytes(file.GetLength());
    // Storing left the position at the end of the file, so reading without this seek would return
    // nothing.
    file.Seek(0, CFile::begin);
    file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    return bytes;
}

// Collects one entry or more for each resource kind, encoded by that kind's own writer, and packs
// them into a single blob.
Bytes ResourceBlob() {
    using namespace vl::rc;
    std::vector<BlobEntry> entries;
    DialogTemplate dialog;
    dialog.style = 0x80C800C0;
    dialog.cx = 200;
    dialog.cy = 100;
    dialog.caption = "Request";
    // Names the menu by number; the menu entry added below has the same number, 1.
    dialog.menu = ResourceName(std::uint16_t{1});
    dialog.font = DialogFont{8, "MS Sans Serif"};
    DialogControl button;
    button.className = "BUTTON";
    button.text = "OK";
    button.id = 1;
    DialogControl icon;
    icon.className = "STATIC";
    // This control carries a numeric text id where the button has a string, so the template holds
    // both forms.
    icon.textId = 1;
    icon.id = -1;
    dialog.controls = {button, icon};
    entries.push_back({kTypeDialog, 100, kLanguageNeutral, EncodeDialogTemplate(dialog)});
    MenuItem open{"&Open", 10, 0, false, {}};
    // A popup holding one command and one default item, which makes the menu two levels deep.
    MenuItem file{"&File", 0, 0, true, {open, MenuItem{}}};
    entries.push_back({kTypeMenu, 1, kLanguageNeutral, EncodeMenu({file})});
    StringBlock strings;
    // Two filled slots with empty ones between them, so the block holds strings of zero length as
    // well.
    strings[1] = "Vellora";
    strings[15] = "last of the block";
    entries.push_back(
        {kTypeString, StringBlockName(1), kLanguageNeutral, EncodeStringBlock(strings)});
    // Same type and name as the entry before, under another language, so a lookup has to tell them
    // apart by language.
    entries.push_back({kTypeString, StringBlockName(1), 0x0407, EncodeStringBlock(strings)});
    entries.push_back(
        {kTypeMessageTable, 1, kLanguageNeutral,
         EncodeMessageTable({{0xC0000001, "The call failed: %1.\r\n"}, {0x40000002, "Done%0"}})});
    VersionInfo version;
    version.fixed.fileVersionMS = 0x00020000;
    // The language and code page pair must match the string table's key: 0x0409 and 0x04b0 written
    // as hex digits give "040904b0".
    version.translations = {{0x0409, 0x04b0}};
    version.stringTables = {{"040904b0", {{"FileVersion", "2.0"}, {"ProductName", "Vellora"}}}};
    entries.push_back({kTypeVersion, 1, kLanguageNeutral, EncodeVersionInfo(version)});
    // Five bytes under a name that is text, where the entries above use numbers.
    entries.push_back({kTypeRcData, "SETTINGS", kLanguageNeutral, Bytes(5, std::byte{7})});
    // Here the type is text too, and the data is empty, the smallest entry a reader can meet.
    entries.push_back({"OWNTYPE", 1, kLanguageNeutral, Bytes{}});
    return WriteResourceBlob(entries);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: vl_fuzz_seeds CORPUS_FOLDER\n";
        return 2;
    }
    g_corpus = argv[1];
    // Kept for two seeds: the packed_section folder takes the bytes as they are, the property_set
    // folder takes them behind a 0.
    Bytes settings = SettingsRecord();
    Write("packed_section", "settings.bin", settings);
    Write("packed_section", "every_type.bin", EveryType());
    Write("property_set", "settings.bin", Prefixed(std::byte{0}, settings));
    Write("property_set", "every_type.bin", Prefixed(std::byte{0}, EveryType()));
    Write("property_set", "archive.bin", Prefixed(std::byte{1}, Archive()));
    Bytes blob = ResourceBlob();
    Write("resource_blob", "every_type.vlres", blob);
    // The same blob as the resource_blob seed, now inside a module, so a reader must find the
    // section first.
    Write("resource_file", "every_type.dll", vl::fuzz::ElfModule(blob));
    // The module still has its ".vlrsrc" section, with length zero.
    Write("resource_file", "no_resources.dll", vl::fuzz::ElfModule({}));
    return 0;
}
