// Whether Parquet files hold the same columns and rows, as DuckDB reads
// them: node same.mjs A B [A B]...; prints each pair that differs.
import { DuckDBInstance } from '@duckdb/node-api';

const files = process.argv.slice(2);
const duck = await (await DuckDBInstance.create(':memory:')).connect();
let differ = 0;
for (let i = 0; i + 1 < files.length; i += 2) {
  const [a, b] = [files[i], files[i + 1]];
  const types = async (f) => JSON.stringify((await duck.runAndReadAll(`DESCRIBE SELECT * FROM '${f}'`)).getRowsJson());
  const rows = async (f) => JSON.stringify((await duck.runAndReadAll(`SELECT * FROM '${f}'`)).getRowsJson());
  if ((await types(a)) !== (await types(b)) || (await rows(a)) !== (await rows(b))) {
    console.error(`${a} and ${b} do not hold the same columns and rows`);
    differ++;
  }
}
console.log(`${files.length / 2} pairs of Parquet files compared, ${differ} differ`);
process.exit(differ ? 1 : 0);
