// Our IMAPITable over a source of rows. The table asks the source again whenever its version
// changes, so that a table opened once sees later rows; columns, position and restriction are
// the table's own.
#pragma once

#include "mapi/property.h"
#include "mapi/restriction.h"
#include "mapi/table.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vl::mapi {

class TableSource {
public:
    virtual ~TableSource() = default;

    // Changes whenever the rows may have changed; asked before every read, so it is cheap.
    virtual std::uint64_t Version() = 0;
    // The rows' keys in table order.
    virtual std::vector<std::int64_t> RowKeys() = 0;
    // The row's properties among the tags (compared by identifier); absent ones are left out.
    virtual std::vector<Property> RowValues(std::int64_t key, std::span<const ULONG> tags) = 0;
    // The same for several rows at once (a source may read them in one go).
    virtual std::vector<std::vector<Property>> RowsValues(std::span<const std::int64_t> keys,
                                                          std::span<const ULONG> tags) {
        std::vector<std::vector<Property>> rows;
        for (std::int64_t key : keys)
            rows.push_back(RowValues(key, tags));
        return rows;
    }
    virtual std::vector<ULONG> DefaultColumns() = 0;
    // A restriction that the source judges itself (a computed property such as PR_ANR);
    // nullopt lets the table compare the row's value.
    virtual std::optional<bool> Matches(std::int64_t key, const SRestriction& restriction) {
        return std::nullopt;
    }
    // The keys, in table order, of the rows that meet a restriction, when the source finds
    // them on an index of its own rather than the table asking every row; nullopt otherwise.
    virtual std::optional<std::vector<std::int64_t>> RestrictedKeys(
        const SRestriction& restriction) {
        return std::nullopt;
    }
};

// A new table (one reference, the caller's). The source may throw MapiFailure. The fault
// subject is what the fault rules of the table's reads match (the mailbox the rows belong to).
HRESULT CreateTable(std::shared_ptr<TableSource> source, std::string component,
                    LPMAPITABLE* lppTable, std::string faultSubject = {});

// A source of rows fixed when it is made.
std::shared_ptr<TableSource> FixedRows(std::vector<std::vector<Property>> rows,
                                       std::vector<ULONG> defaultColumns);

}  // namespace vl::mapi
