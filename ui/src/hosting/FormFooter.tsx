// The end of the GitHub forms: the service's failure in full, Cancel, and
// the button that submits.
export function FormFooter({ error, onCancel, submit, disabled }: { error: string | null; onCancel: () => void; submit: string; disabled: boolean }) {
  return (
    <>
      {error !== null && <pre className="error-text">{error}</pre>}
      <div className="dialog__buttons">
        <button type="button" className="button" onClick={onCancel}>
          Cancel
        </button>
        <button type="submit" className="button button--primary" disabled={disabled}>
          {submit}
        </button>
      </div>
    </>
  );
}
