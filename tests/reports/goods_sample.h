#pragma once
// The table report of the sample table goods (id autonumber, code text of 10, price
// currency, in_stock yes/no, notes memo; three rows), in UTF-8.
namespace reportstest {

inline constexpr const char* kGoodsReportUtf8 =
    "Таблица goods\r\n"
    "--------------------------------\r\n"
    "Колонки таблицы:\r\n"
    "--------------------------------\r\n"
    "id\t\tAutoInc (4)\r\n"
    "code\t\tWideString (22)\r\n"
    "price\t\tBCD      (34)\r\n"
    "in_stock\t\tBoolean   (2)\r\n"
    "notes\t\t?-39 (0)\r\n"
    "--------------------------------\r\n"
    "Записей: 3\r\n";

}  // namespace reportstest
