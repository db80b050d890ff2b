/** Fonts that draw DevLys 010 encoded text as Devanagari, when installed. */
export const devlysFontStack = "'Devlys 010', 'Kruti Dev 010', sans-serif";
