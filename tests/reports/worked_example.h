#pragma once
// The structure report's group of the sample table Clients (ID autonumber primary key,
// Price currency with the default 0): from the group's separator line to its last line.
#include <string>

namespace reportstest {

inline const std::string kClientsGroupText =
    "++++++++++++++++++++++++++++++++++++\r\n"
    "A table developed by or for your application\r\n"
    "++++++++++++++++++++++++++++++++++++\r\n"
    "Clients (Type:TABLE)\r\n"
    "     TableColumns (2  items):\r\n"
    "            ID (Type:adInteger AutoIncremen=True Nullable=False FixedLen=True Incr=1  Size:4)\r\n"
    "            Price (Type:adCurrency Default=0 Nullable=True FixedLen=True  Size:8)\r\n"
    "     TableIndexes (1  items):\r\n"
    "            PrimaryKey   (Type: PrimaryKey, Unique). Columns in index:\r\n"
    "                    ID\r\n"
    "     TableKeys (1  items):\r\n"
    "            PrimaryKey (Type:KeyPrimary). Columns in key:\r\n"
    "                    ID";

}  // namespace reportstest
