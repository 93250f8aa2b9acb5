// The new pull-request form's linked issues: numbers typed as "12", "#12" or
// "owner/name#12", separated by commas or spaces, written into the
// description as the "Closes" lines that GitHub links.

const ISSUE = /^(?:([A-Za-z0-9-]{1,39}\/[A-Za-z0-9._-]{1,100}))?#?([1-9][0-9]{0,9})$/;

export type LinkedIssues = { references: string[]; problem: null } | { references: null; problem: string };

export function linkedIssues(text: string): LinkedIssues {
  const references: string[] = [];
  for (const token of text.split(/[\s,]+/).filter((part) => part !== "")) {
    const match = ISSUE.exec(token);
    if (match === null) return { references: null, problem: `“${token}” is not an issue number (12, #12 or owner/name#12).` };
    const reference = `${match[1] ?? ""}#${match[2]}`;
    if (!references.includes(reference)) references.push(reference);
  }
  return { references, problem: null };
}

// The description with a "Closes" line for each linked issue after it.
export function bodyWithLinkedIssues(description: string, references: string[]): string {
  const closes = references.map((reference) => `Closes ${reference}`).join("\n");
  const text = description.trimEnd();
  if (closes === "") return text;
  return text === "" ? closes : `${text}\n\n${closes}`;
}
