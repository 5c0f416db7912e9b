// Prints the records of a .dbf file as JSON lines (field name -> value), read by the
// independent dbffile reader. Usage: node export_read_dbf.mjs FILE
import { DBFFile } from 'dbffile';

const file = process.argv[2];
const dbf = await DBFFile.open(file, { encoding: 'win1251' });
console.log(JSON.stringify({ fields: dbf.fields.map(f => ({ name: f.name, type: f.type, size: f.size })), count: dbf.recordCount }));
for (const record of await dbf.readRecords()) {
  const out = {};
  for (const [k, v] of Object.entries(record)) out[k] = v instanceof Date ? v.toISOString().slice(0, 10) : v;
  console.log(JSON.stringify(out));
}
