// Looking a row up by its name, in any of the contract's row tables.
#pragma once

#include <cstddef>
#include <string_view>

namespace contract {

// Where the row named `name` stands; N when there is none. (An index rather than a pointer, so
// that compile-time checks compare no pointers: GCC's sanitizers make that no constant expression.)
template <typename Row, std::size_t N>
constexpr std::size_t RowIndex(const Row (&rows)[N], std::string_view name) {
    std::size_t index = 0;
    while (index < N && name != rows[index].name)
        ++index;
    return index;
}

// The row named `name`, or nullptr.
template <typename Row, std::size_t N>
constexpr const Row* FindRow(const Row (&rows)[N], std::string_view name) {
    const std::size_t index = RowIndex(rows, name);
    return index < N ? &rows[index] : nullptr;
}

// The row named `name`, at compile time: a misspelt name fails the build.
template <typename Row, std::size_t N>
consteval const Row& RowNamed(const Row (&rows)[N], std::string_view name) {
    const std::size_t index = RowIndex(rows, name);
    if (index == N)
        throw "no row of that name";
    return rows[index];
}

// Whether `rows` has a row named `name`.
template <typename Row, std::size_t N>
constexpr bool HasRow(const Row (&rows)[N], std::string_view name) {
    return RowIndex(rows, name) < N;
}

}  // namespace contract
