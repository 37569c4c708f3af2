// How far two RGB pictures of the same size lie apart: the mean absolute
// difference of each channel, and the worst 32 x 32 block (its mean absolute
// difference over all three channels).
export const kBlock = 32;

export function difference(a, b, width, height) {
  const sums = [0, 0, 0];
  const columns = Math.ceil(width / kBlock);
  const blocks = new Float64Array(columns * Math.ceil(height / kBlock));
  const counts = new Float64Array(blocks.length);
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) {
      const block = Math.floor(y / kBlock) * columns + Math.floor(x / kBlock);
      for (let c = 0; c < 3; ++c) {
        const i = (y * width + x) * 3 + c;
        const d = Math.abs(a[i] - b[i]);
        sums[c] += d;
        blocks[block] += d;
      }
      counts[block] += 3;
    }
  let worst = 0;
  for (let i = 0; i < blocks.length; ++i)
    worst = Math.max(worst, blocks[i] / counts[i]);
  return { mean: sums.map((sum) => sum / (width * height)), worstBlock: worst };
}
