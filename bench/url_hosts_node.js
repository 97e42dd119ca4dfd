// The host lines of url_bench for Node.js's URL class, an independent implementation of the
// same standard, on the same URLs:
//   build/bench/url_bench --host-lists | node bench/url_hosts_node.js
// Node's figures include the cost of crossing from JavaScript into its parser and of the URL
// object, alike for every list, so its ratios are lower than its parser's own would be.
'use strict';
const lists = { wide: [], narrow: [], narrow_bytes: [] };
const text = require('fs').readFileSync(0, 'utf8');
for (const line of text.split('\n')) {
  if (!line) continue;
  const [name, url] = line.split('\t');
  if (!(name in lists) || url === undefined) throw new Error(`not a host list line: ${line}`);
  lists[name].push(url);
}
if (!lists.wide.length || lists.wide.length !== lists.narrow.length ||
    lists.wide.length !== lists.narrow_bytes.length)
  throw new Error('expected three host lists of the same length');

// As url_bench: many short rounds of five passes, the lists in alternation, the best of each.
const rounds = 3000, repeats = 5;
let sink = 0;
function ns_per_url(list) {
  const start = process.hrtime.bigint();
  for (let r = 0; r < repeats; ++r)
    for (const u of list) sink += new URL(u).hostname.length;
  return Number(process.hrtime.bigint() - start) / (repeats * list.length);
}
const best = Object.fromEntries(Object.keys(lists).map((name) => [name, Infinity]));
for (let r = 0; r < rounds; ++r)
  for (const name in lists) best[name] = Math.min(best[name], ns_per_url(lists[name]));

const f = (x) => x.toFixed(1);
console.log(`node ${process.version} URL, ${lists.wide.length} URLs a list, ` +
            `best of ${rounds} x ${repeats}`);
console.log(`  hosts not ASCII: ${f(best.wide)} ns/URL   ASCII hosts of as many code points: ` +
            `${f(best.narrow)} ns/URL   ratio ${(best.wide / best.narrow).toFixed(2)}`);
console.log(`  hosts not ASCII: ${f(best.wide)} ns/URL   ASCII hosts of as many bytes: ` +
            `${f(best.narrow_bytes)} ns/URL   ratio ${(best.wide / best.narrow_bytes).toFixed(2)}`);
console.log(`  (checksum ${sink})`);
