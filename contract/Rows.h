// Looking a row up by its name, in any of the contract's row tables.
#pragma once

#include <cstddef>
#include <string_view>

namespace contract {

// The row named `name`, or nullptr.
template <typename Row, std::size_t N>
constexpr const Row* FindRow(const Row (&rows)[N], std::string_view name) {
    for (const Row& row : rows) {
        if (name == row.name)
            return &row;
    }
    return nullptr;
}

// The row named `name`, at compile time: a misspelt name fails the build.
template <typename Row, std::size_t N>
consteval const Row& RowNamed(const Row (&rows)[N], std::string_view name) {
    const Row* row = FindRow(rows, name);
    if (!row)
        throw "no row of that name";
    return *row;
}

}  // namespace contract
