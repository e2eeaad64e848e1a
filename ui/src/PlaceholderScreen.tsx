/** A screen whose own content is still to come: it fills the main area and scrolls itself. */
export function PlaceholderScreen({ title }: { title: string }) {
  return (
    <section className="h-full overflow-y-auto p-6">
      <h1 className="text-xl font-semibold">{title}</h1>
    </section>
  );
}
