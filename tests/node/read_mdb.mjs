// Prints every user table of an .mdb with mdb-reader: "TABLE name", "COLUMNS" line,
// then one tab-separated line per row (null as \N, dates as ISO text, buffers as hex,
// attachments as their file names joined by "; "); a table it cannot read as "ERROR text".
// An encrypted file's password comes from $MDB_READER_PASSWORD (never the command line).
import fs from "node:fs";
import MDBReader from "mdb-reader";

const password = process.env.MDB_READER_PASSWORD;
const reader = new MDBReader(fs.readFileSync(process.argv[2]), password ? { password } : {});
const form = (v) => {
  if (v === null || v === undefined) return "\\N";
  if (Array.isArray(v)) return v.length ? v.map((a) => (a && a.name !== undefined ? a.name : String(a))).join("; ") : "\\N";
  if (v instanceof Date) return v.toISOString();
  if (Buffer.isBuffer(v)) return v.toString("hex");
  if (typeof v === "boolean") return v ? "1" : "0";
  return String(v).replace(/\\/g, "\\\\").replace(/\t/g, "\\t").replace(/\n/g, "\\n").replace(/\r/g, "\\r");
};
for (const name of reader.getTableNames()) {
  console.log(`TABLE ${name}`);
  try {
    const table = reader.getTable(name);
    console.log(`COLUMNS ${table.getColumnNames().join("\t")}`);
    for (const row of table.getData()) console.log(table.getColumnNames().map((c) => form(row[c])).join("\t"));
  } catch (e) {
    console.log(`ERROR ${e.message}`);
  }
}
