// Prints every system table of an .mdb/.accdb as mdb-reader sees it: its name, then each
// column as name:type (text and binary columns with their size in bytes, autonumbers
// marked +auto), one table a line.
import fs from "node:fs";
import MDBReader from "mdb-reader";

const reader = new MDBReader(fs.readFileSync(process.argv[2]));
for (const name of reader.getTableNames({ normalTables: false, systemTables: true })) {
  const columns = reader.getTable(name).getColumns().map((c) => {
    const size = c.type === "text" || c.type === "binary" ? `(${c.size})` : "";
    return `${c.name}:${c.type}${c.autoLong ? "+auto" : ""}${size}`;
  });
  console.log(`${name} ${columns.join(" ")}`);
}
