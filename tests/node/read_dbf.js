// Prints a .dbf file as an independent reader (npm dbffile) sees it, for the tests:
//   FIELDS<TAB>name:type:size:decimals<TAB>...
//   COUNT<TAB>n
//   one line per record: values separated by tabs; null \N; text with \\ \t \r \n
//   escaped; dates yyyy-mm-dd; logicals true/false; numbers as JavaScript prints them.
// Text is decoded as Windows-1251 and printed in UTF-8. Exit status 3 when dbffile
// is not installed, 1 when the file cannot be read.
let DBFFile;
try {
  ({ DBFFile } = require('dbffile'));
} catch (e) {
  process.stderr.write('dbffile is not installed (run npm install in tests/node)\n');
  process.exit(3);
}

function show(value) {
  if (value === null || value === undefined) return '\\N';
  if (value instanceof Date) return value.toISOString().slice(0, 10);
  return String(value).replace(/\\/g, '\\\\').replace(/\t/g, '\\t').replace(/\r/g, '\\r').replace(/\n/g, '\\n');
}

(async () => {
  const dbf = await DBFFile.open(process.argv[2], { encoding: 'win1251' });
  const out = [];
  out.push(['FIELDS', ...dbf.fields.map(f => `${f.name}:${f.type}:${f.size}:${f.decimalPlaces}`)].join('\t'));
  out.push(`COUNT\t${dbf.recordCount}`);
  const records = await dbf.readRecords(dbf.recordCount + 1);
  for (const r of records) out.push(dbf.fields.map(f => show(r[f.name])).join('\t'));
  process.stdout.write(out.join('\n') + '\n');
})().catch(e => {
  process.stderr.write(`${e.message}\n`);
  process.exit(1);
});
