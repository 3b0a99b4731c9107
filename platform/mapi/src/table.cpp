// Tables over a source of rows. The table keeps the keys of its rows and asks for them again
// when the source's version changes, holding its position on the row it stood on.
#include "mapi/table_source.h"

#include "com/ref_counted.h"
#include "fault_rules.h"
#include "mapi/error_info.h"
#include "mapi/memory.h"
#include "world/text.h"

#include <algorithm>
#include <mutex>

namespace vl::mapi {

namespace {

// Values that a restriction compares: strings without regard to letter case, as the store
// sorts them; every other type exactly.
bool SameValue(const Property& a, const Property& b) {
    // The string case comes first, so two strings are judged by their text and their types are not
    // looked at.
    if (a.IsString() && b.IsString())
        return world::EqualsNoCase(a.AsString(), b.AsString());
    if (a.Type() != b.Type())
        return false;
    return a.value == b.value;
}

// The row's value for each tag: the stored one in the asked type, or PT_ERROR.
std::vector<Property> Arrange(const std::vector<Property>& found, std::span<const ULONG> tags) {
    // Builds one slot per tag in the order of tags, so slot i answers tags[i] whatever order found
    // has. For a name and a title asked of a row that holds just a name, the result is the name
    // and a PT_ERROR slot.
    std::vector<Property> row;
    row.reserve(tags.size());
    for (ULONG tag : tags) {
        // Compares property ids alone, since the tag may ask for another type than the stored one.
        // Coerce then converts, and a value it cannot convert is reported like a missing one.
        auto match = std::find_if(found.begin(), found.end(),
                                  [&](const Property& p) { return p.Id() == PROP_ID(tag); });
        std::optional<Property> value;
        if (match != found.end())
            value = Coerce(*match, tag);
        row.push_back(value ? std::move(*value) : Property::Error(tag, MAPI_E_NOT_FOUND));
    }
    return row;
}

// m_mutex guards the columns, the restriction, the keys and the position. The methods that count,
// seek or read rows call Refresh under the lock first, so they work on the source's present rows;
// Restrict just drops the keys and leaves the reading to the next of those calls. Helpers such as
// CopyValue may throw because they run inside m_error.Guard.
class Table : public com::RefCounted<IMAPITable> {
public:
    Table(std::shared_ptr<TableSource> source, std::string component, std::string faultSubject)
        : m_source(std::move(source)),
          m_error(std::move(component)),
          m_faultSubject(std::move(faultSubject)) {}
    ~Table() override { MAPIFreeBuffer(m_restrictionValue); }

    // The fault rules of an operation on the table's rows, kept in the table's error record.
    HRESULT CheckRules(std::string_view operation) {
        return m_error.Guard([&] {
            CheckFaultRules(operation, m_faultSubject);
            return S_OK;
        });
    }

    HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) override {
        return m_error.Get(hResult, ulFlags, lppMAPIError);
    }

    HRESULT SetColumns(LPSPropTagArray lpPropTagArray, ULONG ulFlags) override {
        if (!lpPropTagArray)
            return m_error.Fail(MAPI_E_INVALID_PARAMETER, "No columns were given.");
        std::lock_guard lock(m_mutex);
        // An empty tag array leaves m_columns empty, and Columns() then falls back to the source's
        // defaults. The keys stay valid, because the columns have no part in choosing rows.
        m_columns.assign(lpPropTagArray->aulPropTag,
                         lpPropTagArray->aulPropTag + lpPropTagArray->cValues);
        return S_OK;
    }

    HRESULT GetRowCount(ULONG ulFlags, ULONG* lpulCount) override {
        if (!lpulCount)
            return m_error.Fail(MAPI_E_INVALID_PARAMETER, "No place for the count was given.");
        return m_error.Guard([&] {
            std::lock_guard lock(m_mutex);
            Refresh();
            *lpulCount = static_cast<ULONG>(m_keys.size());
            return S_OK;
        });
    }

    HRESULT SeekRow(BOOKMARK bkOrigin, LONG lRowCount, LONG* lplRowsSought) override {
        return m_error.Guard([&] {
            CheckFaultRules("SeekRow", m_faultSubject);
            std::lock_guard lock(m_mutex);
            Refresh();
            long long origin = 0;
            switch (bkOrigin) {
                case BOOKMARK_BEGINNING:
                    origin = 0;
                    break;
                case BOOKMARK_CURRENT:
                    origin = static_cast<long long>(m_position);
                    break;
                case BOOKMARK_END:
                    origin = static_cast<long long>(m_keys.size());
                    break;
                default:
                    throw MapiFailure(MAPI_E_INVALID_BOOKMARK, "The bookmark is not known.");
            }
            // The sum is formed in long long, so adding a LONG cannot overflow, and is then held
            // within the table. With 10 rows and the position at 8, a seek of 5 from the current
            // row gives 13, is cut to 10 and reports 2 rows sought.
            long long target =
                std::clamp<long long>(origin + lRowCount, 0, static_cast<long long>(m_keys.size()));
            m_position = static_cast<std::size_t>(target);
            if (lplRowsSought)
                *lplRowsSought = static_cast<LONG>(target - origin);
            return S_OK;
        });
    }

    HRESULT Restrict(LPSRestriction lpRestriction, ULONG ulFlags) override {
        return m_error.Guard([&] {
            std::lock_guard lock(m_mutex);
            // The checks and the copy come before the old value is freed, so a refused restriction
            // leaves the former one, the keys and the position as they were.
            SPropValue* copy = nullptr;
            if (lpRestriction) {
                if (lpRestriction->rt != RES_PROPERTY)
                    throw MapiFailure(MAPI_E_TOO_COMPLEX, "Only property restrictions are kept.");
                const SPropertyRestriction& property = lpRestriction->res.resProperty;
                if (property.relop != RELOP_EQ && property.relop != RELOP_NE)
                    throw MapiFailure(MAPI_E_TOO_COMPLEX,
                                      "Only equality and inequality are compared.");
                if (!property.lpProp || !FromPropValue(*property.lpProp))
                    throw MapiFailure(MAPI_E_INVALID_PARAMETER,
                                      "The restriction has no value to compare.");
                // The caller may free its value once the call returns, while the table compares
                // with it at later refreshes.
                copy = CopyValue(*property.lpProp);
            }
            MAPIFreeBuffer(m_restrictionValue);
            m_restrictionValue = copy;
            m_wanted.reset();
            if (copy) {
                m_restriction = *lpRestriction;
                // The structure copy above still points at the caller's value, so the pointer is
                // turned to the table's own copy.
                m_restriction.res.resProperty.lpProp = copy;
                m_wanted = FromPropValue(*copy);
            }
            // Without a version the next Refresh reads the keys anew. With no keys left it has no
            // row to hold on to either, so reading starts at the first matching row.
            m_version.reset();
            m_keys.clear();
            m_position = 0;
            return S_OK;
        });
    }

    HRESULT QueryRows(LONG lRowCount, ULONG ulFlags, LPSRowSet* lppRows) override {
        if (!lppRows)
            return m_error.Fail(MAPI_E_INVALID_PARAMETER, "No place for the rows was given.");
        *lppRows = nullptr;
        if (lRowCount < 0)
            return m_error.Fail(MAPI_E_INVALID_PARAMETER, "Rows are read forwards only.");
        return m_error.Guard([&] {
            CheckFaultRules("QueryRows", m_faultSubject);
            std::lock_guard lock(m_mutex);
            Refresh();
            // The inner min keeps the subtraction from wrapping below zero. With 300 rows, the
            // position at 256 and 256 rows asked for, count is 44; at the end it is 0 and the
            // caller gets an empty set, not an error.
            std::size_t count =
                std::min<std::size_t>(static_cast<std::size_t>(lRowCount),
                                      m_keys.size() - std::min(m_position, m_keys.size()));
            const std::vector<ULONG>& columns = Columns();
            auto keys = std::span<const std::int64_t>(m_keys).subspan(m_position, count);
            std::vector<std::vector<Property>> rows = m_source->RowsValues(keys, columns);
            // A source may leave out values or give them in another order, as FixedSource does, so
            // the rows are brought into column order here.
            for (auto& row : rows)
                row = Arrange(row, columns);
            HRESULT hr = MakeRowSet(rows, lppRows);
            // The position moves only after the set was built, so a call that failed can be
            // repeated for the same rows.
            if (hr == S_OK && !(ulFlags & TBL_NOADVANCE))
                m_position += count;
            return hr;
        });
    }

private:
    // Copies the value together with the data it points to into one buffer of the size
    // ScCountProps worked out, so a single MAPIFreeBuffer releases it.
    static SPropValue* CopyValue(const SPropValue& value) {
        SPropValue source = value;
        ULONG size = 0;
        if (ScCountProps(1, &source, &size) != S_OK)
            throw MapiFailure(MAPI_E_INVALID_PARAMETER, "The restriction's value is not valid.");
        void* buffer = nullptr;
        if (MAPIAllocateBuffer(size, &buffer) != S_OK)
            throw std::bad_alloc();
        ScCopyProps(1, &source, buffer, nullptr);
        return static_cast<SPropValue*>(buffer);
    }

    static HRESULT MakeRowSet(const std::vector<std::vector<Property>>& rows, LPSRowSet* out) {
        void* buffer = nullptr;
        SCODE sc = MAPIAllocateBuffer(CbNewSRowSet(static_cast<ULONG>(rows.size())), &buffer);
        if (sc != S_OK)
            return sc;
        auto* set = static_cast<LPSRowSet>(buffer);
        // cRows counts the rows filled so far. If a later row fails, FreeProws therefore visits
        // just the finished ones and does not touch uninitialized entries.
        set->cRows = 0;
        for (const auto& row : rows) {
            SRow& target = set->aRow[set->cRows];
            target.ulAdrEntryPad = 0;
            sc = ToPropValueArray(row, &target.cValues, &target.lpProps);
            if (sc != S_OK) {
                FreeProws(set);
                return sc;
            }
            ++set->cRows;
        }
        *out = set;
        return S_OK;
    }

    const std::vector<ULONG>& Columns() {
        if (m_columns.empty())
            m_columns = m_source->DefaultColumns();
        return m_columns;
    }

    // The keys among these whose row meets the restriction, read in one go.
    std::vector<std::int64_t> Matching(const std::vector<std::int64_t>& keys) {
        // rows[i] is taken as the row of keys[i], so RowsValues has to answer with one row per
        // key, in the order given.
        const SPropertyRestriction& property = m_restriction.res.resProperty;
        ULONG tag = property.ulPropTag;
        std::span<const ULONG> tags(&tag, 1);
        auto rows = m_source->RowsValues(keys, tags);
        std::vector<std::int64_t> matching;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            bool matches = false;
            // The source may judge a row itself. An empty answer leaves the decision to the
            // comparison below, which knows equality and inequality, the two operators that
            // Restrict lets through.
            if (auto judged = m_source->Matches(keys[i], m_restriction)) {
                matches = *judged;
            } else {
                Property value = Arrange(rows[i], tags)[0];
                // A row without the property is unequal to every value.
                bool equal = value.Type() != PT_ERROR && SameValue(value, *m_wanted);
                matches = property.relop == RELOP_EQ ? equal : !equal;
            }
            if (matches)
                matching.push_back(keys[i]);
        }
        return matching;
    }

    void Refresh() {
        // Read before the keys: a change that falls between the two reads shows as a new version
        // at the next call and is not missed.
        std::uint64_t version = m_source->Version();
        if (m_version && *m_version == version)
            return;
        std::optional<std::int64_t> current;
        if (m_position < m_keys.size())
            current = m_keys[m_position];
        std::vector<std::int64_t> keys;
        // An unrestricted table takes the source's keys as they are. Otherwise the source may find
        // the matching keys itself, and if it declines, the rows are read and compared one by one.
        if (!m_restrictionValue)
            keys = m_source->RowKeys();
        else if (auto found = m_source->RestrictedKeys(m_restriction))
            keys = std::move(*found);
        else
            keys = Matching(m_source->RowKeys());
        m_keys = std::move(keys);
        m_version = version;
        // Follows the row by its key: on key 5 of {3, 5, 7}, new keys {1, 3, 5, 7} move the
        // position from 1 to 2. If 5 is gone and {3, 7} remain, the position stays 1 and 7 is read
        // next.
        if (current) {
            auto found = std::find(m_keys.begin(), m_keys.end(), *current);
            if (found != m_keys.end()) {
                m_position = static_cast<std::size_t>(found - m_keys.begin());
                return;
            }
        }
        // Keeps the position at or below the number of keys, which QueryRows needs for its
        // subspan.
        m_position = std::min(m_position, m_keys.size());
    }

    std::mutex m_mutex;
    std::shared_ptr<TableSource> m_source;
    ErrorInfo m_error;
    std::string m_faultSubject;
    std::vector<ULONG> m_columns;
    SRestriction m_restriction{};
    SPropValue* m_restrictionValue = nullptr;  // the restriction's own copy of its value
    // The restriction's value as a Property, for SameValue; set whenever m_restrictionValue is.
    std::optional<Property> m_wanted;
    std::vector<std::int64_t> m_keys;
    // Empty until the first Refresh and again after Restrict, which forces the keys to be read.
    std::optional<std::uint64_t> m_version;
    // Index in m_keys of the next row to read; equal to its size at the end.
    std::size_t m_position = 0;
};

// Rows that do not change once made. The constant version means the table reads the keys once for
// each restriction, and a row's key is its index.
class FixedSource : public TableSource {
public:
    FixedSource(std::vector<std::vector<Property>> rows, std::vector<ULONG> columns)
        : m_rows(std::move(rows)), m_columns(std::move(columns)) {}

    std::uint64_t Version() override { return 0; }
    std::vector<std::int64_t> RowKeys() override {
        std::vector<std::int64_t> keys(m_rows.size());
        for (std::size_t i = 0; i < keys.size(); ++i)
            keys[i] = static_cast<std::int64_t>(i);
        return keys;
    }
    std::vector<Property> RowValues(std::int64_t key, std::span<const ULONG> tags) override {
        std::vector<Property> values;
        // Gives the values in stored order. The break keeps a property from being added twice when
        // two tags share its id; at() throws for a key outside the rows.
        for (const Property& property : m_rows.at(static_cast<std::size_t>(key)))
            for (ULONG tag : tags)
                if (PROP_ID(tag) == property.Id()) {
                    values.push_back(property);
                    break;
                }
        return values;
    }
    std::vector<ULONG> DefaultColumns() override { return m_columns; }

private:
    std::vector<std::vector<Property>> m_rows;
    std::vector<ULONG> m_columns;
};

}  // namespace

HRESULT CreateTable(std::shared_ptr<TableSource> source, std::string component,
                    LPMAPITABLE* lppTable, std::string faultSubject) {
    if (!lppTable || !source)
        return MAPI_E_INVALID_PARAMETER;
    *lppTable = new Table(std::move(source), std::move(component), std::move(faultSubject));
    return S_OK;
}

std::shared_ptr<TableSource> FixedRows(std::vector<std::vector<Property>> rows,
                                       std::vector<ULONG> defaultColumns) {
    return std::make_shared<FixedSource>(std::move(rows), std::move(defaultColumns));
}

}  // namespace vl::mapi

// The columns and the restriction are set on the table itself and stay in force after the call, as
// does the end position it reads to. A crowsMax of 0 sets no limit.
HRESULT HrQueryAllRows(LPMAPITABLE lpTable, LPSPropTagArray lpPropTags,
                       LPSRestriction lpRestriction, LPSSortOrderSet lpSortOrderSet, LONG crowsMax,
                       LPSRowSet* lppRows) {
    if (!lpTable || !lppRows || crowsMax < 0)
        return MAPI_E_INVALID_PARAMETER;
    *lppRows = nullptr;
    if (lpSortOrderSet)
        return MAPI_E_TOO_COMPLEX;
    HRESULT hr = S_OK;
    // A table of another implementation has no subject for the rules to match.
    if (auto* ours = dynamic_cast<vl::mapi::Table*>(lpTable))
        hr = ours->CheckRules("HrQueryAllRows");
    else
        hr = vl::mapi::ErrorInfo("HrQueryAllRows").Guard([] {
            vl::mapi::CheckFaultRules("HrQueryAllRows", "");
            return S_OK;
        });
    if (hr != S_OK)
        return hr;
    if (lpPropTags && (hr = lpTable->SetColumns(lpPropTags, 0)) != S_OK)
        return hr;
    if (lpRestriction && (hr = lpTable->Restrict(lpRestriction, 0)) != S_OK)
        return hr;
    // The table may have been read before, and Restrict starts it over only when a restriction is
    // given.
    if ((hr = lpTable->SeekRow(BOOKMARK_BEGINNING, 0, nullptr)) != S_OK)
        return hr;
    // Reads in pieces and moves the rows (their value buffers stay as they are) into one set.
    std::vector<SRow> rows;
    // Each row's values are a buffer of their own, so the failures below have to free them before
    // returning.
    auto dropRows = [&] {
        for (SRow& row : rows)
            MAPIFreeBuffer(row.lpProps);
    };
    for (;;) {
        LPSRowSet piece = nullptr;
        if ((hr = lpTable->QueryRows(256, 0, &piece)) != S_OK) {
            dropRows();
            return hr;
        }
        ULONG count = piece->cRows;
        rows.insert(rows.end(), piece->aRow, piece->aRow + count);
        // Frees the set but not the rows' values, which the vector has taken over; FreeProws would
        // release them too.
        MAPIFreeBuffer(piece);
        // An empty piece ends the loop, not a short one: 300 rows take calls of 256, 44 and 0.
        if (count == 0)
            break;
        // Checked after each piece, so up to 256 rows beyond the limit may have been read. Exactly
        // crowsMax rows still pass.
        if (crowsMax > 0 && rows.size() > static_cast<std::size_t>(crowsMax)) {
            dropRows();
            return MAPI_E_TABLE_TOO_BIG;
        }
    }
    void* buffer = nullptr;
    if (SCODE sc = MAPIAllocateBuffer(CbNewSRowSet(static_cast<ULONG>(rows.size())), &buffer);
        sc != S_OK) {
        dropRows();
        return sc;
    }
    auto* set = static_cast<LPSRowSet>(buffer);
    set->cRows = static_cast<ULONG>(rows.size());
    // The value buffers now belong to the returned set, so the caller's FreeProws releases both.
    std::copy(rows.begin(), rows.end(), set->aRow);
    *lppRows = set;
    return S_OK;
}
