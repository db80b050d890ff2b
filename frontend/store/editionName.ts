/** The product name wherever the front end shows it. */
export const editionName = "Vornik Demo";
