// The ten colours offered for categories, as CSS colour texts in the OKLCH
// space. They are stored in the world exactly as written here; the first is
// the colour of a new category.

export const categoryColors: readonly string[] = [
  "oklch(58% .13 35)",
  "oklch(60% .13 60)",
  "oklch(60% .13 85)",
  "oklch(58% .13 150)",
  "oklch(58% .13 180)",
  "oklch(58% .13 200)",
  "oklch(58% .13 230)",
  "oklch(58% .13 260)",
  "oklch(58% .13 300)",
  "oklch(58% .14 340)",
];

export const defaultCategoryColor = categoryColors[0];
