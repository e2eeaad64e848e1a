// Free-text material and fitting names to catalogue codes. Ordered decision lists: the first
// test that applies decides.

function containsAny(text: string, words: readonly string[]): boolean {
  return words.some((w) => text.includes(w));
}

export function mapMaterialCode(name: string | null | undefined, thickness?: unknown): string {
  const is = (n: number) => typeof thickness === 'number' && thickness === n;
  if (name == null || name === '') {
    if (is(18)) return 'LDSP_18_white';
    if (is(25)) return 'LDSP_25_white';
    return 'LDSP_16_white';
  }
  const n = name.toLowerCase();
  if (containsAny(n, ['лдсп', 'ldsp', 'chipboard', 'particle'])) {
    if (is(25) || n.includes('25')) return 'LDSP_25_white';
    if (is(18) || n.includes('18')) return 'LDSP_18_white';
    if (containsAny(n, ['wood', 'дерев'])) return 'LDSP_16_wood';
    return 'LDSP_16_white';
  }
  if (containsAny(n, ['мдф', 'mdf'])) {
    if (containsAny(n, ['глянец', 'gloss'])) return 'MDF_16_glossy';
    if (is(18) || n.includes('18')) return 'MDF_18';
    return 'MDF_16';
  }
  if (containsAny(n, ['двп', 'dvp', 'hardboard'])) {
    return is(6) || n.includes('6') ? 'DVP_6' : 'DVP_3';
  }
  if (n.includes('hdf')) return 'HDF_3_white';
  return 'LDSP_16_white';
}

export function mapHardwareCode(name: string | null | undefined): string {
  if (name == null || name === '') return 'SH_F18';
  const n = name.toLowerCase();
  const has = (...words: string[]) => words.every((w) => n.includes(w));
  if (containsAny(n, ['f_con', 'confirmat', 'конфирмат', 'minifix', 'sh_f18', 'эксцентрик'])) return 'SH_F18';
  if (has('blum', '110')) return 'Blum_110';
  if (has('blum', '95')) return 'Blum_95_corner';
  if (n.includes('hettich')) return 'Hettich_110';
  if (has('boyard', 'петл')) return 'Boyard_110';
  if (has('tandem', '450')) return 'Tandem_450';
  if (has('tandem', '500')) return 'Tandem_500';
  if (containsAny(n, ['legrabox', 'ball', 'шарик'])) return 'Ball_450';
  if (containsAny(n, ['ручк', 'handle'])) return containsAny(n, ['hidden', 'скрыт']) ? 'Handle_hidden' : 'Handle_128';
  if (containsAny(n, ['опор', 'leg'])) return containsAny(n, ['hidden', 'скрыт']) ? 'Leg_hidden' : 'Leg_100';
  return name;
}
