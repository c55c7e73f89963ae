// Reads tablecat's Parquet files back through two independent readers,
// DuckDB and hyparquet, and compares every value and every column's type
// with what tablecat's jsonl output and --schema say of the same table.
//   node check.mjs DIR NAME...
// DIR holds NAME.jsonl, NAME.schema and the Parquet files NAME.*.parquet
// (NAME.exact.parquet written with --exact-decimals).
import { readFileSync, readdirSync } from 'node:fs';
import { DuckDBInstance } from '@duckdb/node-api';
import { parquetMetadata, parquetReadObjects } from 'hyparquet';
import { compressors } from 'hyparquet-compressors';

const [dir, ...names] = process.argv.slice(2);
const duck = await (await DuckDBInstance.create(':memory:')).connect();
let faults = 0;
let checked = 0;
function fault(text) {
  faults++;
  if (faults <= 40) console.error('parquet check: ' + text);
}

// A JSON line whose numbers stay their text: {"A":12.50} gives {A: {number: "12.50"}}.
function parseLine(line) {
  const numbers = [];
  const marked = line.replace(/("(?:[^"\\]|\\.)*")|(-?\d+(?:\.\d+)?(?:[eE][+-]?\d+)?)/g, (m, str, num) => {
    if (str !== undefined) return str;
    numbers.push(num);
    return `{"__n":${numbers.length - 1}}`;
  });
  return JSON.parse(marked, (k, v) => (v && typeof v === 'object' && '__n' in v ? { number: numbers[v.__n] } : v));
}

// A decimal's text as an exact [unscaled BigInt, scale], or null when it is not a number.
function exact(text) {
  const m = /^(-?)(\d*)(?:\.(\d*))?(?:[eE]([+-]?\d+))?$/.exec(text);
  if (!m) return null;
  let digits = (m[2] || '') + (m[3] || '');
  let scale = (m[3] || '').length - Number(m[4] || 0);
  let n = BigInt(digits || '0');
  if (m[1] === '-') n = -n;
  while (scale < 0) { n *= 10n; scale++; }
  return [n, scale];
}
// The value as a whole count of 10^-scale, or null when that would round it.
function unscaled(text, scale) {
  const e = exact(text);
  if (!e) return null;
  let [n, s] = e;
  while (s > scale) { if (n % 10n !== 0n) return null; n /= 10n; s--; }
  while (s < scale) { n *= 10n; s++; }
  return n;
}

function daysFromCivil(y, m, d) {
  y -= m <= 2 ? 1 : 0;
  const era = Math.floor(y / 400);
  const yoe = y - era * 400;
  const doy = Math.floor((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5) + d - 1;
  const doe = yoe * 365 + Math.floor(yoe / 4) - Math.floor(yoe / 100) + doy;
  return era * 146097 + doe - 719468;
}
function millisOf(text) {
  const m = /^(\d{4})-(\d\d)-(\d\d)(?:T(\d\d):(\d\d):(\d\d)(?:\.(\d{3}))?)?$/.exec(text);
  if (!m) return null;
  const day = daysFromCivil(+m[1], +m[2], +m[3]);
  const ms = ((+(m[4] || 0) * 60 + +(m[5] || 0)) * 60 + +(m[6] || 0)) * 1000 + +(m[7] || 0);
  return BigInt(day) * 86400000n + BigInt(ms);
}

// The column type each field must have, worked out from --schema.
function expectedType(format, f, exactDecimals) {
  if (format === 'db') {
    return { I: 'INTEGER', S: 'SMALLINT', N: 'DOUBLE', $: 'DOUBLE', D: 'DATE' }[f.type] || 'VARCHAR';
  }
  if (f.name === '_deleted') return 'BOOLEAN';
  switch (f.type) {
    case 'N': case 'F':
      if (f.decimals === 0 && f.width <= 9) return 'INTEGER';
      if (f.decimals === 0 && f.width <= 18) return 'BIGINT';
      return exactDecimals ? `DECIMAL(${Math.min(f.width, 38)},${Math.min(f.decimals, 38)})` : 'DOUBLE';
    case 'I': case '+': return 'INTEGER';
    case 'Y': return 'DECIMAL(19,4)';
    case 'O': return 'DOUBLE';
    case 'B': return f.width === 8 ? 'DOUBLE' : 'BLOB';
    case 'D': return 'DATE';
    case 'T': case '@': return 'TIMESTAMP';
    case 'L': return 'BOOLEAN';
    case 'G': case 'P': case 'Q': case 'W': return 'BLOB';
    default: return 'VARCHAR';  // or BLOB for a field flagged binary, which --schema does not show
  }
}

const kRange = { INTEGER: [-(2n ** 31n), 2n ** 31n - 1n], SMALLINT: [-32768n, 32767n], BIGINT: [-(2n ** 63n), 2n ** 63n - 1n] };

// What a column of `type` must hold for the jsonl value `v`, in the form
// the comparison below reads back: null where the column cannot hold it
// exactly (and tablecat warned).
function expectedValue(type, v) {
  if (v === null) return null;
  if (type === 'VARCHAR' || type === 'BLOB') return v;  // BLOB: base64, as jsonl writes bytes
  if (type === 'BOOLEAN') return v;
  if (type === 'DATE' || type === 'TIMESTAMP') return millisOf(v);
  const text = v.number;
  if (type === 'DOUBLE') return Number(text);
  if (type in kRange) {
    const n = unscaled(text, 0);
    return n !== null && n >= kRange[type][0] && n <= kRange[type][1] ? n : null;
  }
  const d = /^DECIMAL\((\d+),(\d+)\)$/.exec(type);
  if (d) {
    const n = unscaled(text, +d[2]);
    if (n === null) return null;
    return (n < 0n ? -n : n).toString().length <= +d[1] ? n : null;
  }
  throw new Error('no rule for type ' + type);
}

function same(type, want, got) {
  if (want === null || got === null) return want === got;
  if (type === 'DOUBLE') return Object.is(want, got) || (want === got && want !== 0);
  return want === got;
}

// DuckDB: each column read as text or numbers that keep it exact.
async function readDuck(file) {
  const desc = (await duck.runAndReadAll(`DESCRIBE SELECT * FROM '${file}'`)).getRowObjectsJson();
  const types = desc.map((r) => r.column_type);
  const q = (n) => '"' + n.replaceAll('"', '""') + '"';
  const exprs = desc.map((r, i) => {
    const c = q(r.column_name);
    const t = types[i];
    if (t === 'BLOB') return `base64(${c})`;
    if (t === 'DATE') return `CAST(date_diff('day', DATE '1970-01-01', ${c}) * 86400000 AS VARCHAR)`;
    if (t === 'TIMESTAMP') return `CAST(epoch_ms(${c}) AS VARCHAR)`;
    if (t.startsWith('DECIMAL') || t in kRange) return `CAST(${c} AS VARCHAR)`;
    return c;
  });
  const rows = (await duck.runAndReadAll(`SELECT ${exprs.join(', ')} FROM '${file}'`)).getRows();
  const values = rows.map((row) => row.map((v, i) => {
    if (v === null) return null;
    const t = types[i];
    if (t === 'DATE' || t === 'TIMESTAMP' || t in kRange) return BigInt(v);
    const d = /^DECIMAL\((\d+),(\d+)\)$/.exec(t);
    if (d) return unscaled(v, +d[2]);
    return v;
  }));
  return { names: desc.map((r) => r.column_name), types, values };
}

// hyparquet: the same from its own decoding of the file.
async function readHyparquet(file, types) {
  const bytes = readFileSync(file);
  const buffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
  const metadata = parquetMetadata(buffer);
  const rows = await parquetReadObjects({
    file: buffer, compressors, rowFormat: 'array', utf8: false,
    parsers: { timestampFromMilliseconds: (ms) => ms, dateFromDays: (d) => BigInt(d) * 86400000n },
  });
  const values = rows.map((row) => (Array.isArray(row) ? row : Object.values(row)).map((v, i) => {
    if (v === null || v === undefined) return null;
    const t = types[i];
    if (t === 'BLOB') return Buffer.from(v).toString('base64');
    if (t in kRange) return BigInt(v);
    if (t.startsWith('DECIMAL')) return v;  // a double: hyparquet gives decimals so
    return v;
  }));
  return { metadata, values };
}

function closeDecimal(want, got, scale) {
  if (want === null || got === null) return want === got;
  const w = Number(want) / 10 ** scale;
  return Math.abs(w - got) <= Math.abs(w) * 4e-16;
}

async function checkFile(name, file, exactDecimals) {
  const schema = JSON.parse(readFileSync(`${dir}/${name}.schema`, 'utf8'));
  const lines = readFileSync(`${dir}/${name}.jsonl`, 'utf8').split('\n').filter((l) => l !== '');
  const json = lines.map(parseLine);
  const d = await readDuck(file);
  if (d.values.length !== json.length) fault(`${file}: DuckDB reads ${d.values.length} rows, jsonl has ${json.length}`);
  const h = await readHyparquet(file, d.types);
  if (h.values.length !== json.length) fault(`${file}: hyparquet reads ${h.values.length} rows, jsonl has ${json.length}`);
  schema.fields.forEach((f, i) => {
    const name2 = d.names[i];
    let type = expectedType(schema.format, f, exactDecimals);
    if (type === 'VARCHAR' && d.types[i] === 'BLOB' && 'CM'.includes(f.type)) type = 'BLOB';
    if (d.types[i] !== type) fault(`${file}: column ${name2} is ${d.types[i]}, not ${type}`);
    const element = h.metadata.schema[i + 1];
    if (element.name !== name2 || element.repetition_type !== 'OPTIONAL') {
      fault(`${file}: hyparquet sees column ${i} as ${element.name} ${element.repetition_type}`);
    }
    const scale = /^DECIMAL\((\d+),(\d+)\)$/.exec(type)?.[2];
    json.forEach((row, r) => {
      const keys = Object.keys(row);
      const want = expectedValue(type, row[keys[i]]);
      const got = d.values[r]?.[i] ?? null;
      if (!same(type, want, got)) fault(`${file}: DuckDB row ${r} ${name2}: ${String(got)}, jsonl ${JSON.stringify(row[keys[i]])}`);
      const hv = h.values[r]?.[i] ?? null;
      const ok = scale !== undefined ? closeDecimal(want, hv, +scale) : same(type, want, hv);
      if (!ok) fault(`${file}: hyparquet row ${r} ${name2}: ${String(hv)}, jsonl ${JSON.stringify(row[keys[i]])}`);
      checked += 2;
    });
  });
  await checkStatistics(file, d);
}

// Statistics: null counts always agree with the values; min and max where
// written agree with DuckDB's own min and max of the column.
async function checkStatistics(file, d) {
  const meta = (await duck.runAndReadAll(
    `SELECT row_group_id, column_id, stats_null_count, stats_min_value, stats_max_value FROM parquet_metadata('${file}')`)).getRowObjectsJson();
  const groups = new Set(meta.map((m) => m.row_group_id));
  if (groups.size > 1) return;  // the values' own totals below are for one group
  for (const m of meta) {
    const col = Number(m.column_id);
    const nulls = d.values.filter((row) => row[col] === null).length;
    if (Number(m.stats_null_count) !== nulls) fault(`${file}: column ${d.names[col]} says ${m.stats_null_count} nulls, holds ${nulls}`);
    if (m.stats_min_value === null) continue;
    const c = '"' + d.names[col].replaceAll('"', '""') + '"';
    const [agg] = (await duck.runAndReadAll(`SELECT CAST(min(${c}) AS VARCHAR) AS lo, CAST(max(${c}) AS VARCHAR) AS hi FROM '${file}'`)).getRowObjectsJson();
    if (d.types[col] === 'BLOB') continue;  // printed differently by the two
    // A zero bound of doubles is written -0 as the min, +0 as the max.
    const equal = d.types[col] === 'DOUBLE' ? (a, b) => Number(a) === Number(b) : (a, b) => String(a) === String(b);
    if (!equal(agg.lo, m.stats_min_value) || !equal(agg.hi, m.stats_max_value)) {
      fault(`${file}: column ${d.names[col]} statistics ${m.stats_min_value}..${m.stats_max_value}, values ${agg.lo}..${agg.hi}`);
    }
  }
}

for (const name of names) {
  const files = readdirSync(dir).filter((f) => f.startsWith(name + '.') && f.endsWith('.parquet'));
  if (files.length === 0) fault(`${name}: no Parquet file`);
  for (const f of files) await checkFile(name, `${dir}/${f}`, f === `${name}.exact.parquet`);
}
console.log(`parquet check: ${checked} values compared, ${faults} faults`);
process.exit(faults === 0 ? 0 : 1);
