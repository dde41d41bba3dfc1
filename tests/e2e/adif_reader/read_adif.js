// Reads an ADIF file with an independent parser and prints each record's fields as
// "N FIELD=value" lines (N counts the records from 1, field names in upper case), and the
// header's fields as "0 FIELD=value".
// Read as UTF-8, as logging programs read it: a count of bytes that are not one character each
// would shift every field after it.
const fs = require("fs");
const { AdifParser } = require("adif-parser-ts");

const parsed = AdifParser.parseAdi(fs.readFileSync(process.argv[2], "utf8"));
const print = (n, fields) => {
  for (const [name, value] of Object.entries(fields || {})) {
    console.log(`${n} ${name.toUpperCase()}=${value}`);
  }
};
print(0, parsed.header);
(parsed.records || []).forEach((record, i) => print(i + 1, record));
