// The estimate screens' own texts.

export const estimatesTexts = {
  title: 'Смета (BOQ)',
};
