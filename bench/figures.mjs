// How every benchmark measures and prints: figures are repeated, each printed with its spread
// (min / median / max over the repeats), and a ratio against a baseline comes from paired
// measurements — the two sides taken in turn, in the same moment of the machine — so that drift
// of a shared machine touches both alike and two runs agree.
//
// `scripts/bench --quick` sets BENCH_QUICK=1: fewer and shorter repeats, for a check before a
// commit; the full run is the reference.

export const quick = process.env.BENCH_QUICK === '1';

// `full` normally, `short` with --quick; an environment variable overrides both.
export function setting(name, full, short) {
  const given = process.env[name];
  return given !== undefined && given !== '' ? Number(given) : quick ? short : full;
}

export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

export const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil((p / 100) * sorted.length) - 1))];
};

// "min 1.2 / median 1.4 / max 2.0 ms"
export function spread(values, { digits = 1, unit = '' } = {}) {
  const f = (value) => value.toFixed(digits);
  return `min ${f(Math.min(...values))} / median ${f(median(values))} / max ${f(Math.max(...values))}${unit ? ` ${unit}` : ''}`;
}

// Ratios of paired measurements, pair by pair.
export function pairedRatios(measured, baseline) {
  if (measured.length !== baseline.length) throw new Error('paired figures need as many of each');
  return measured.map((value, i) => value / baseline[i]);
}

export const label = (text, width = 44) => text.padEnd(width);

// One figure against its baseline: both sides' spread, then the spread of the paired ratios.
export function ratioLines(name, measured, baselineName, baseline, { digits = 1, unit = '', goal = '' } = {}) {
  const ratios = pairedRatios(measured, baseline);
  return [
    `${label(name)} ${spread(measured, { digits, unit })}`,
    `${label(`  baseline: ${baselineName}`)} ${spread(baseline, { digits, unit })}`,
    `${label('  ratio, pair by pair')} ${spread(ratios, { digits: 2, unit: 'x' })}${goal ? ` (goal ${goal})` : ''}`,
  ].join('\n');
}
